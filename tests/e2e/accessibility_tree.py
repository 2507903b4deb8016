#!/usr/bin/env python3
"""Prints, as JSON, what assistive technology is shown of one application on the accessibility bus.

    accessibility_tree.py tree APP     every accessible of APP's windows, depth first
    accessibility_tree.py focused APP  the accessible with the keyboard focus, or null

Each accessible is {role, name, description, states, attributes, relations, text, children}:
what a screen reader speaks of it. Web pages' trees come from their web process, which the
bus shows as a child of the window's view; they are followed like any other child.
"""

import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# A page's tree is a few hundred accessibles; anything deeper is a loop in a broken tree.
MAX_DEPTH = 60
# A page that re-renders (a key just moved the focus) can drop an accessible while it is being read;
# the whole read is then made again.
READ_ATTEMPTS = 10


def states_of(node):
    return sorted(Atspi.StateType(s).value_nick for s in node.get_state_set().get_states())


def relations_of(node):
    out = {}
    for relation in node.get_relation_set() or []:
        kind = Atspi.RelationType(relation.get_relation_type()).value_nick
        targets = [relation.get_target(i) for i in range(relation.get_n_targets())]
        # A target is known by what a screen reader would speak of it.
        out[kind] = [t.get_name() or text_of(t) or role_of(t) for t in targets if t]
    return out


def text_of(node):
    # Through the interface's own functions: with later AT-SPI and PyGObject releases,
    # get_text_iface() gives nothing for an accessible that lists the interface.
    try:
        if "Text" not in (node.get_interfaces() or []):
            return None
        return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
    except Exception:  # an accessible that goes away while read
        return None


# Role names that later AT-SPI releases spell anew, by the name earlier ones give them; the role,
# and what a screen reader speaks for it, is the same.
RENAMED_ROLES = {"button": "push button"}


def role_of(node):
    name = node.get_role_name()
    return RENAMED_ROLES.get(name, name)


def describe(node, depth=0, children=True):
    entry = {
        "role": role_of(node),
        "name": node.get_name() or "",
        "description": node.get_description() or "",
        "states": states_of(node),
        "attributes": node.get_attributes() or {},
        "relations": relations_of(node),
        "text": text_of(node),
    }
    if children and depth < MAX_DEPTH:
        kids = []
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                kids.append(describe(child, depth + 1))
        entry["children"] = kids
    return entry


def application(name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == name:
            return app
    return None


def focused(node, depth=0):
    """The deepest focused accessible: a view that has the focus holds the page's focused element."""
    if depth < MAX_DEPTH:
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            found = child is not None and focused(child, depth + 1)
            if found:
                return found
    if Atspi.StateType.FOCUSED in node.get_state_set().get_states():
        return node
    return None


def read(command, name):
    app = application(name)
    if app is None:
        return None
    if command == "tree":
        return describe(app)
    node = focused(app)
    return describe(node, children=False) if node else None


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("tree", "focused"):
        sys.exit(__doc__)
    for attempt in range(READ_ATTEMPTS):
        try:
            print(json.dumps(read(sys.argv[1], sys.argv[2])))
            return
        except GLib.GError:
            if attempt == READ_ATTEMPTS - 1:
                raise
            time.sleep(0.2)


if __name__ == "__main__":
    main()
