#!/bin/sh
# Doxygen input filter: the comments quote Windows paths (C:\dir\sub), whose
# backslashes Doxygen would take for commands; doubled, they print as typed.
exec sed -e '/^[[:space:]]*\/\//s/\\/\\\\/g' "$1"
