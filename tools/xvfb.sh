# Sourced by the test scripts: starts a private Xvfb on a free display number
# when none is given, and stops it when the calling script exits. The tests
# share it; -noreset keeps it from resetting when its last client leaves,
# which drops a client that connects at that moment.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
  _xvfb_fd_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$_xvfb_fd_file" >/dev/null 2>&1 &
  QOR_XVFB_PID=$!
  for _ in $(seq 1 100); do
    [ -s "$_xvfb_fd_file" ] && break
    sleep 0.05
  done
  if [ -s "$_xvfb_fd_file" ]; then
    export DISPLAY=":$(head -n1 "$_xvfb_fd_file")"
  fi
  rm -f "$_xvfb_fd_file"
  trap 'kill $QOR_XVFB_PID 2>/dev/null || true' EXIT
fi
