#!/bin/bash
# Runs the reader on the current (virtual) display, signs in with the stand-in's demo account by
# typing into the sign-in window as a person would, waits for the library window with its covers and
# saves a screenshot of it; then opens the first book (downloading it on first open), turns to page 4,
# whose crop box is offset from its media box, and saves a screenshot of the viewer window beside the
# first.
#
# The reader keeps its store and books in a Documents folder of this run's own (the keyring session gives
# the run its own configuration folder, where the folder is named): every run starts from the same library,
# its products in title order, whatever earlier runs opened.
set -uo pipefail
SHOT=$1
VIEWER_SHOT=${SHOT%.png}-viewer.png
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# The keyring wrapper keeps the display from its daemon; the reader needs it.
if [ -n "${READER_DISPLAY:-}" ]; then export DISPLAY=$READER_DISPLAY; fi
DOCUMENTS=$(mktemp -d)
if [ -n "${XDG_CONFIG_HOME:-}" ]; then echo "XDG_DOCUMENTS_DIR=\"$DOCUMENTS\"" > "$XDG_CONFIG_HOME/user-dirs.dirs"; fi
"$BUILD_DIR/lesora-reader" &
READER=$!
trap 'kill $READER 2>/dev/null; wait $READER 2>/dev/null; rm -rf "$DOCUMENTS"' EXIT

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
waitFor() {
  local found=
  for _ in $(seq 1 "${2:-100}"); do
    found=$(visible "$1")
    [ -n "$found" ] && break
    sleep 0.2
  done
  echo "$found"
}
# Clicks the library's row at that height and gives the viewer window with that title once it shows. The library
# ignores a click while it synchronises: tried again.
openFromLibrary() {
  local found=
  for _ in 1 2 3; do
    xdotool windowactivate --sync "$LIBRARY" 2>/dev/null
    xdotool windowraise "$LIBRARY" 2>/dev/null
    xdotool mousemove --window "$LIBRARY" 300 "$1" click 1
    found=$(waitFor "$2" 20)
    [ -n "$found" ] && break
  done
  echo "$found"
}
# Opens a book not on disk yet from the library's row at that height and presses its chooser's start button, which
# has the focus; gives its viewer window, or none, after a screenshot of the screen into the file given, when the
# window did not show.
openThroughChooser() {
  local found
  found=$(openFromLibrary "$1" "$2")
  if [ -z "$found" ]; then
    echo "The viewer window of \"$2\" did not appear." >&2
    import -window root "$3"
    return
  fi
  sleep 1
  xdotool windowactivate --sync "$found" 2>/dev/null
  xdotool key --window "$found" space
  echo "$found"
}

LIBRARY=
for _ in $(seq 1 100); do
  LIBRARY=$(visible "Mitt bibliotek")
  [ -n "$LIBRARY" ] && break
  LOGIN=$(visible "Logg inn")
  if [ -n "$LOGIN" ]; then
    sleep 0.5
    xdotool windowfocus --sync "$LOGIN" 2>/dev/null
    # The e-mail field has the focus; Return moves on to the password, Return again signs in.
    xdotool type --delay 20 "demo@lesora.example"
    xdotool key Return
    xdotool type --delay 20 "demo"
    xdotool key Return
    LIBRARY=$(waitFor "Mitt bibliotek")
    break
  fi
  sleep 0.2
done
if [ -z "$LIBRARY" ]; then
  echo "The library window did not appear." >&2
  import -window root "$SHOT"
  exit 0
fi
# The first synchronisation and the covers.
sleep "${READER_SECONDS:-4}"
import -window "$LIBRARY" "$SHOT"

# The first book of the list (the newest first, then by title).
xdotool windowactivate --sync "$LIBRARY" 2>/dev/null
xdotool mousemove --window "$LIBRARY" 300 125 click 1
VIEWER=$(waitFor "Fjellets hemmelighet" 50)
if [ -z "$VIEWER" ]; then
  echo "The viewer window did not appear." >&2
  exit 0
fi
sleep 1
xdotool windowactivate --sync "$VIEWER" 2>/dev/null
# Not on disk yet: the language chooser comes first, with its start button in focus.
xdotool key --window "$VIEWER" space
sleep 3
# Back to the first page (the book may open where an earlier run left it), then on to page 4.
for _ in $(seq 1 10); do xdotool key --window "$VIEWER" Left; done
for _ in 1 2 3; do xdotool key --window "$VIEWER" Right; sleep 0.3; done
sleep 1.5
import -window "$VIEWER" "$VIEWER_SHOT"
echo "Screenshot of the viewer window: $VIEWER_SHOT"

# Annotations on page 4, made with the toolbar's tools and the mouse as a reader would: a blue ellipse, a
# red rectangle and a yellow sticky note with a text, the rectangle selected; then zoomed in. Places are those of the viewer window
# at its size under the virtual screen (944x817, as wide as the toolbar: the tools at the right of the toolbar, the page below).
ANNOTATIONS_SHOT=${SHOT%.png}-annotations.png
ANNOTATIONS_ZOOMED_SHOT=${SHOT%.png}-annotations-zoomed.png
at() { xdotool mousemove --window "$VIEWER" "$1" "$2"; sleep 0.15; }
dragOnPage() {
  at "$1" "$2"; xdotool mousedown 1; sleep 0.1
  at $(( ($1 + $3) / 2 )) $(( ($2 + $4) / 2 )); at "$3" "$4"
  xdotool mouseup 1; sleep 0.3
}
clickAt() { at "$1" "$2"; xdotool click 1; sleep 0.4; }
xdotool windowactivate --sync "$VIEWER" 2>/dev/null
clickAt 727 22   # Ellipse
dragOnPage 292 400 462 500
clickAt 916 22   # the colour button, then red in its popover below it
clickAt 856 66
clickAt 799 22   # Rektangel
dragOnPage 502 390 682 480
clickAt 916 22   # yellow
clickAt 893 66
clickAt 868 22   # Notat
clickAt 602 600
xdotool type --delay 30 "Husk kapittel 2 til prøven"
xdotool key Escape
sleep 0.4
clickAt 662 470  # selects the rectangle: its handles show
sleep 0.5
import -window "$VIEWER" "$ANNOTATIONS_SHOT"
echo "Screenshot of the annotations: $ANNOTATIONS_SHOT"
clickAt 259 22   # Zoom inn, twice, then two notches of the wheel down to the note
clickAt 259 22
at 472 500
xdotool click 5; sleep 0.2; xdotool click 5
sleep 1.5
import -window "$VIEWER" "$ANNOTATIONS_ZOOMED_SHOT"
echo "Screenshot of the annotations zoomed in: $ANNOTATIONS_ZOOMED_SHOT"

# The outline popover below its toolbar button, then a search for "fjellet" in the search popover with the row
# of page 5, which holds two hits, chosen. A popover is a window of its own: each shot takes the screen where
# the viewer window lies.
OUTLINE_SHOT=${SHOT%.png}-outline.png
SEARCH_SHOT=${SHOT%.png}-search.png
shootViewer() {
  eval "$(xdotool getwindowgeometry --shell "$VIEWER")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$1"
}
xdotool mousemove --window "$VIEWER" 433 22 click 1   # Tilpass side: the whole page again
sleep 1
xdotool mousemove --window "$VIEWER" 40 22 click 1
sleep 1
shootViewer "$OUTLINE_SHOT"
echo "Screenshot of the outline popover: $OUTLINE_SHOT"
xdotool key Escape
sleep 0.5
xdotool mousemove --window "$VIEWER" 184 22 click 1
sleep 1
# The search field has the focus.
xdotool type --delay 20 "fjellet"
xdotool key Return
sleep 1.5
xdotool mousemove --window "$VIEWER" 150 208 click 1
sleep 1.5
shootViewer "$SEARCH_SHOT"
echo "Screenshot of the search popover: $SEARCH_SHOT"

# Fit width: the pages in one column as wide as the window, scrolled with the wheel from the top of page 4
# until the boundary between pages 4 and 5 lies a little above the middle of the view, so that the page field
# reads 5; then the whole page again.
FIT_WIDTH_SHOT=${SHOT%.png}-fit-width.png
xdotool key Escape
sleep 0.5
clickAt 350 22   # Tilpass bredde
xdotool key --window "$VIEWER" Left; sleep 0.3
at 472 500
for _ in $(seq 1 8); do xdotool click 5; sleep 0.1; done
sleep 1.5
import -window "$VIEWER" "$FIT_WIDTH_SHOT"
echo "Screenshot of the fit-width column across a page boundary: $FIT_WIDTH_SHOT"
clickAt 433 22   # Tilpass side

# Read-aloud: the search popover closed, back at the top of page 4 fitted to the window, the audio menu opened,
# the soundtrack package downloaded from it, its regions outlined; a press on the region of "Et lite" / "fjell."
# plays it on the sound server's null sink, and the screenshot shows it outlined as the active region while the
# menu offers to stop.
SOUNDTRACK_SHOT=${SHOT%.png}-soundtrack.png
PLAYING_SHOT=${SHOT%.png}-soundtrack-playing.png
xdotool key Escape
sleep 0.5
xdotool key --window "$VIEWER" Left; sleep 0.3
xdotool key --window "$VIEWER" Left; sleep 0.3
xdotool key --window "$VIEWER" Right; sleep 0.3
clickAt 433 22   # Tilpass side
clickAt 501 22   # Lyd: the audio menu, which offers the package
clickAt 805 62   # Last ned
sleep 2
import -window "$VIEWER" "$SOUNDTRACK_SHOT"
echo "Screenshot of the outlined regions: $SOUNDTRACK_SHOT"
at 282 206       # "Et lite"
xdotool click 1
sleep 0.3
echo "Sound streams playing on the null sink: $(pactl list short sink-inputs 2>/dev/null | wc -l)"
import -window "$VIEWER" "$PLAYING_SHOT"
echo "Screenshot of the region playing: $PLAYING_SHOT"

# The fourth book, "Været i Norge", whose page tree counts no pages: the language chooser and the download as
# for the first book, then the alert (its OK button has the focus), then the book in the second engine's view
# with its reduced toolbar; last its outline as a flat list. Its viewer window lies where the first one did.
FALLBACK_ALERT_SHOT=${SHOT%.png}-fallback-alert.png
FALLBACK_SHOT=${SHOT%.png}-fallback.png
FALLBACK_OUTLINE_SHOT=${SHOT%.png}-fallback-outline.png
xdotool key Escape
sleep 0.5
VIEWER=$(openThroughChooser 335 "Været i Norge" "$FALLBACK_SHOT")
[ -z "$VIEWER" ] && exit 0
sleep 3
shootViewer "$FALLBACK_ALERT_SHOT"
echo "Screenshot of the alert before the second engine's view: $FALLBACK_ALERT_SHOT"
xdotool key Return
sleep 1.5
import -window "$VIEWER" "$FALLBACK_SHOT"
echo "Screenshot of the second engine's view: $FALLBACK_SHOT"
xdotool mousemove --window "$VIEWER" 40 22 click 1
sleep 1
shootViewer "$FALLBACK_OUTLINE_SHOT"
echo "Screenshot of its outline: $FALLBACK_OUTLINE_SHOT"

# A book file on this computer that does not open: where the file of "Matematikk 8" belongs lies the first book cut
# off after 3,000 bytes, as an interrupted copy leaves it. The chooser's start button opens the file without a
# download, and the alert says that the book cannot be opened and how to get it again; then the window closes.
UNREADABLE_SHOT=${SHOT%.png}-unreadable-book-alert.png
xdotool key Escape
sleep 0.5
BOOKS=$(dirname "$(ls "$DOCUMENTS"/*/lof/lof_1011 | head -1)")
head -c 3000 "$BOOKS/lof_1011" > "$BOOKS/lof_1021"
# The third row: the two books opened come first, the newest on top, then the others by title.
VIEWER=$(openThroughChooser 277 "Matematikk 8" "$UNREADABLE_SHOT")
[ -z "$VIEWER" ] && exit 0
sleep 1.5
shootViewer "$UNREADABLE_SHOT"
echo "Screenshot of the alert for a book file that does not open: $UNREADABLE_SHOT"
xdotool key Return
sleep 0.5
echo "Its viewer window is $( [ -n "$(visible "Matematikk 8")" ] && echo "still open" || echo "closed" )."
exit 0
