#!/bin/sh
# Authors the tests' DVD-Video disc into $1 (a new folder): two title sets, chapters, menus
# with three buttons and pre- and post-commands, a 5 s still cell and two subpicture
# streams. Every clip carries a 16-bit frame code in 32-pixel squares along its top edge
# (square k is white while bit k of frame number + K is set).
set -eu
out=$1
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
bitexact="-fflags +bitexact -flags:v +bitexact -flags:a +bitexact"

code() {  # $1 = K
  f="drawbox=x=0:y=0:w=512:h=32:color=black:t=fill"
  k=0
  while [ $k -lt 16 ]; do
    f="$f,drawbox=x=$((32 * k)):y=0:w=32:h=32:color=white:t=fill:enable='mod(floor((n+$1)/pow(2,$k)),2)'"
    k=$((k + 1))
  done
  echo "$f"
}

# clip NAME K SECONDS ASPECT "AUDIO INPUTS" "AUDIO OUTPUT OPTIONS": a GOP of 10 frames, so
# that chapters at whole even seconds fall on VOBU starts.
clip() {
  ff -f lavfi -i "testsrc=size=720x576:rate=25:duration=$3" $5 -vf "$(code "$2")" \
    -target pal-dvd -g 10 -aspect "$4" $6 $bitexact "$1.mpg"
}

tone() { echo "-f lavfi -i sine=frequency=$1:sample_rate=48000:duration=$2"; }
clip A1 0 6 4:3 "$(tone 1000 6) $(tone 500 6)" "-map 0:v -map 1:a -map 2:a -c:a ac3 -b:a 192k"
clip A2 150 6 4:3 "$(tone 1000 6) $(tone 500 6)" "-map 0:v -map 1:a -map 2:a -c:a ac3 -b:a 192k"
clip B 1000 4 16:9 "$(tone 440 4)" "-map 0:v -map 1:a -c:a mp2 -b:a 192k"

# An RGBA picture of 720 x 576: transparent but for the boxes "x0 y0 x1 y1" (inclusive) in
# colour R G B.
box_png() {  # $1 file, $2 "R G B", then boxes
  file=$1
  set -- $2 "$3"
  r=$1 g=$2 b=$3 boxes=$4
  inside=0
  set -- $boxes
  while [ $# -ge 4 ]; do
    inside="$inside+between(X\,$1\,$3)*between(Y\,$2\,$4)"
    shift 4
  done
  ff -f lavfi -i "color=black:size=720x576,format=rgba" -frames:v 1 \
    -vf "format=rgba,geq=r='$r*($inside)':g='$g*($inside)':b='$b*($inside)':a='255*($inside)'" "$file"
}

box_png white.png "255 255 255" "200 450 519 489"
box_png yellow.png "255 255 0" "260 500 459 529"
box_png cyan.png "0 255 255" "200 400 519 439"
cat > subs0.xml <<XML
<subpictures><stream>
  <spu start="00:00:01.00" end="00:00:02.50" image="white.png"/>
  <spu start="00:00:03.00" end="00:00:04.50" image="yellow.png" force="yes"/>
</stream></subpictures>
XML
cat > subs1.xml <<XML
<subpictures><stream>
  <spu start="00:00:01.00" end="00:00:04.50" image="cyan.png"/>
</stream></subpictures>
XML
spumux -m dvd -P subs0.xml < A1.mpg > A1s0.mpg 2> spumux-a1-0.log
spumux -m dvd -P -s 1 subs1.xml < A1s0.mpg > A1s.mpg 2> spumux-a1-1.log

# The menus: 1 s of navy with three buttons, white, yellow when selected, red when activated.
buttons="100 100 300 160 100 200 300 260 100 300 300 360"
box_png buttons.png "255 255 255" "$buttons"
box_png selected.png "255 255 0" "$buttons"
box_png activated.png "255 0 0" "$buttons"
ff -f lavfi -i "color=navy:size=720x576:rate=25:duration=1" -target pal-dvd -aspect 4:3 $bitexact menu.mpg
cat > menu.xml <<XML
<subpictures><stream>
  <spu start="00:00:00.00" force="yes" image="buttons.png" highlight="selected.png" select="activated.png">
    <button name="b1" x0="100" y0="100" x1="300" y1="160" down="b2"/>
    <button name="b2" x0="100" y0="200" x1="300" y1="260" down="b3"/>
    <button name="b3" x0="100" y0="300" x1="300" y1="360"/>
  </spu>
</stream></subpictures>
XML
spumux -m dvd menu.xml < menu.mpg > menus.mpg 2> spumux-menu.log

cat > dvd.xml <<XML
<dvdauthor dest="disc">
  <vmgm>
    <fpc>g1 = 7; jump menu 1;</fpc>
    <menus>
      <pgc entry="title">
        <pre>g0 = 1;</pre>
        <vob file="menus.mpg" pause="inf"/>
        <button name="b1">jump title 1;</button>
        <button name="b2">jump title 2;</button>
        <button name="b3">jump titleset 1 menu;</button>
      </pgc>
    </menus>
  </vmgm>
  <titleset>
    <menus>
      <pgc entry="root">
        <vob file="menus.mpg" pause="inf"/>
        <button name="b1">resume;</button>
        <button name="b2">jump vmgm menu 1;</button>
        <button name="b3">jump title 1 chapter 2;</button>
      </pgc>
    </menus>
    <titles>
      <audio lang="en"/>
      <audio lang="de"/>
      <pgc>
        <pre>g3 = 5;</pre>
        <vob file="A1s.mpg" chapters="0,0:02,0:04"/>
        <vob file="A2.mpg"><cell start="0" chapter="0" pause="5"/></vob>
        <post>call vmgm menu 1;</post>
      </pgc>
    </titles>
  </titleset>
  <titleset>
    <titles>
      <pgc>
        <vob file="B.mpg" chapters="0,0:02"/>
        <post>exit;</post>
      </pgc>
    </titles>
  </titleset>
</dvdauthor>
XML
VIDEO_FORMAT=PAL dvdauthor -x dvd.xml > dvdauthor.log 2>&1
