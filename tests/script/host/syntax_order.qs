// qorscript --frames 0
int n;
int OPEN()
{
  n = nosuch + 1;
  n = (1 + 2;
  n = 1 +* 2;
  n = 1);
  n = 3
  n = n + 1;
  nosuchfunction(1);
}
int LOOP()
{
}
int CLOSE()
{
}
