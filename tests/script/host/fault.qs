// qorscript --frames 2 --globals n,t
int t[4];
int n;
int OPEN()
{
  n = 3;
}
int LOOP()
{
  t[n] = 7;
  n = n + 1;
}
int CLOSE()
{
}
