// qorscript --globals n
int PI;
int n;
int OPEN()
{
  n = 6;
  nosuchfunction(1);
}
int LOOP()
{
  n += 1;
}
