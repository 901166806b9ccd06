// qorscript --time-limit 0.2 --frames 2 --globals done
// An endless while loop that is its function's last statement, ended by
// the time limit: the fault is told, with the loop's line (native code
// leaves such a loop on the request with no statement after it to see it).
int done;
int n;
int OPEN()
{
  done = 1;
  n = 1;
  while (n > 0) n = n + 1;
}
int LOOP()
{
  done = 2;
}
int CLOSE()
{
}
