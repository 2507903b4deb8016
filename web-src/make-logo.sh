#!/bin/sh
# Renders the logo source to the shipped 1024 x 1024 RGBA PNG.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
convert -size 1024x1024 -background none "MVG:$here/logo.mvg" -strip -define png:color-type=6 "PNG32:$here/../web/logo.png"
