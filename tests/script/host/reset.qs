// qorscript --frames 2 --globals g,h,t,c1,c2,c3
int g = 5;
int h = 9;
int t[3];
int c1;
int c2;
int c3;
int first()
{
  return 1;
}
int second()
{
  return 2;
}
int third()
{
  return 3;
}
int OPEN()
{
  g = 50;
  h = 90;
  t[0] = 1;
  t[1] = 2;
  t[2] = 3;
  cleanVariable("t");
  ResetProgram();
  c1 = first();
  deleteFunc("first");
  c2 = second() * 10 + third();
  c3 = first() + 7;
}
int LOOP()
{
  g = g + 1;
}
int CLOSE()
{
}
