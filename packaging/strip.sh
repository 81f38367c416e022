#!/bin/sh
# The strip of the package build: also the sections that the programs do not
# need at run time and that Debian's own packages drop (the compilers'
# .comment and the .note section), as dh_strip does.
exec strip --remove-section=.comment --remove-section=.note "$@"
