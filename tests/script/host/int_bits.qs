// qorscript --globals a,b,s,x,y,z
// An int call keeps all 32 bits where an int is wanted: the value of a
// switch, a case compared with it, and a %d argument. A quotient of two
// int-typed operands over an int zero gives 999999 in a float expression
// too, computed or not; a float divisor divides as floats.
int a;
int b;
int e;
int k;
char s[32];
float x;
float y;
float z;
int big()
{
  return 50331653;
}
int OPEN()
{
  e = 0;
  k = 5;
  switch (big())
  {
    case 50331652:
      a = 2;
      break;
    case 50331653:
      a = 1;
      break;
  }
  switch (50331653)
  {
    case big():
      b = 1;
      break;
    case 50331652:
      b = 2;
      break;
  }
  sprintf(s, "%d", big() - 16777216);
  x = 1.5 + (k + 6) / e;
  y = 0.5 + (k * 3) / (k - 5);
  z = 2.5 + (k + 2) / (k - 3);
}
int LOOP()
{
}
int CLOSE()
{
}
