#!/bin/sh
# Plants symbolic links from the Linux side for the Windows disk's tests under Wine, which cannot
# make one itself: FOLDER/target holds a link to a folder and one to a file, both leading to
# FOLDER/outside.
set -eu
rm -rf "$1"
mkdir -p "$1/target" "$1/outside"
printf precious > "$1/outside/victim"
ln -s ../outside "$1/target/dirlink"
ln -s ../outside/victim "$1/target/filelink"
