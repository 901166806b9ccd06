// qorscript --globals ok,r
int ok;
int r;
int odd(int k)
{
  int mine;
  mine = k;
  if (k > 0) {
    even(k - 1);
  }
  if (mine != k) {
    ok = 0;
  }
}
int even(int k)
{
  int mine;
  mine = k;
  if (k > 0) {
    odd(k - 1);
  }
  if (mine != k) {
    ok = 0;
  }
  r = r + 1;
}
int OPEN()
{
  ok = 1;
  r = 0;
  even(20);
}
int LOOP()
{
}
int CLOSE()
{
}
