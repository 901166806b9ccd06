# Sourced by the test scripts: starts a private Xvfb on a free display number
# when none is given, and stops it when the calling script exits. The tests
# share it; -noreset keeps it from resetting when its last client leaves,
# which drops a client that connects at that moment.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
  # Xvfb writes its display number into the pipe once it accepts
  # connections; the read waits for that line (or for Xvfb's end).
  _xvfb_dir=$(mktemp -d)
  mkfifo "$_xvfb_dir/fd"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$_xvfb_dir/fd" >/dev/null 2>&1 &
  QOR_XVFB_PID=$!
  _xvfb_number=""
  read -r -t 60 _xvfb_number <"$_xvfb_dir/fd" || true
  if [ -n "$_xvfb_number" ]; then
    export DISPLAY=":$_xvfb_number"
  fi
  rm -rf "$_xvfb_dir"
  unset _xvfb_dir _xvfb_number
  trap 'kill $QOR_XVFB_PID 2>/dev/null || true' EXIT
fi
