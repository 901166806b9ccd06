// qorscript --globals a,b
int a;
int b;
int mod(int p,int q)
{
  return 42;
}
int OPEN()
{
  a = mod(7, 3);
  b = frc(2.5) * 10;
}
int LOOP()
{
}
int CLOSE()
{
}
