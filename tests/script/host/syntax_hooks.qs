// qorscript --frames 0 --globals t
int t[4];
int OPEN()
{
  t[1] = 1;
  t[2 = 5;
  t[3] = 3;
}
int LOOP()
{
}
int CLOSE()
{
}
