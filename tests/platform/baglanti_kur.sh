#!/bin/sh
# Makes the symbolic-link fixtures on the host. The Windows suite needs them
# made here: under Wine CreateSymbolicLinkW reports success but makes nothing,
# while a link made on the Linux side shows as a reparse point.
#   hedef.txt, hedef_klasor/b/      plain file and folders
#   bag_dosya -> hedef.txt          link to a file
#   bag_klasor -> hedef_klasor      link to a folder
#   bag_kopuk -> yok                dangling link
#   gercek/bag -> ../hedef_klasor   link below a plain folder
set -eu
k=$1
rm -rf "$k"
mkdir -p "$k/hedef_klasor/b" "$k/gercek"
printf hedef > "$k/hedef.txt"
ln -s hedef.txt "$k/bag_dosya"
ln -s hedef_klasor "$k/bag_klasor"
ln -s yok "$k/bag_kopuk"
ln -s ../hedef_klasor "$k/gercek/bag"
