// qorscript --frames 2 --globals a,b,c
vector a;
vector b;
vector c;
int OPEN()
{
  a.x = 1;
  a.y = 2;
  a.z = 3;
  b = a * 2;
  c = a + b;
}
int LOOP()
{
  c = c + a;
}
int CLOSE()
{
}
