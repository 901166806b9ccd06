// qorscript --globals ok,n,s
// A text built-in called 100 times with the same literal gives the same
// value every time: the literal keeps its end and is never written.
int ok;
int n;
int i;
float s;
int OPEN()
{
  ok = 0;
  for (i = 0; i < 100; i++)
  {
    n = evalIntString("12 + 30 * 2");
    if (n == 72) {
      ok = ok + 1;
    }
    s = s + evalFloatString("abs(-2.5)");
  }
}
int LOOP()
{
}
int CLOSE()
{
}
