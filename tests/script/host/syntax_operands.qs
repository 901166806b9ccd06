// qorscript --globals n
int n;
int a;
int b;
int g = 2 3;
int f()
{
  return 1;
}
int OPEN()
{
  n = 2 3;
  n = a b;
  n = 2 a;
  n = "x" "y";
  n = f() 3;
  n = 4;
  int k = 4 5;
}
int LOOP()
{
  if (n == 4) n = 5;
  n = a.b 1;
}
int CLOSE()
{
}
