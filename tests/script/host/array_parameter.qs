// qorscript --frames 0
// An array parameter is told at the parameter, with its cure (a global
// array the function reads); nothing after it is told as a fault of its
// own.
int primes[5] = {2, 3, 5, 7, 11};
int g;
int sumarr(int a[], int n)
{
  int i;
  int s;
  s = 0;
  for (i = 0; i < n; i++) s = s + a[i];
  return s;
}
int OPEN()
{
  g = sumarr(primes, 5);
}
int LOOP()
{
}
int CLOSE()
{
}
