// qorscript --frames 0 --budget 1000
int n
int m;
int OPEN()
{
  int k
  n = 0;
  if (n == (1)
  {
    n = 2;
  }
  while (n < 3
  {
    n = n + 1;
  }
  for (k = 0; k < 3; k++) n = n k;
  m = 1 +* 2;
}
int LOOP()
{
}
int CLOSE()
{
}
