// qorscript --frames 0 --globals low,calls
// Two functions calling each other each reach the 256 frames of nested
// self-calls before the thread's limit of nested calls: from 600 down,
// each is entered 257 times (its first run and 256 saved frames), and
// pong's call of ping(86) is refused with "Too many nested calls.".
int low;
int calls;
int ping(int k)
{
  low = k;
  calls = calls + 1;
  if (k > 0) {
    pong(k - 1);
  }
  return 0;
}
int pong(int k)
{
  low = k;
  calls = calls + 1;
  if (k > 0) {
    ping(k - 1);
  }
  return 0;
}
int OPEN()
{
  ping(600);
}
int LOOP()
{
}
int CLOSE()
{
}
