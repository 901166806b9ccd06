// qorscript --frames 0
// Numbers C reads as another value than the language would (010 is 8),
// or refuses (08), are refused at their place, wherever they stand:
// a statement, an initialiser, an array size, a case label, a #define's
// value where it is used, an #if line. 0x.. keeps its own message.
#define OCT 012
int g = 010;
int t[010];
int a;
int OPEN()
{
  int b = 0777;
  a = 08;
  a = 10u;
  a = 10U + 1;
  a = 7L;
  a = 0x10;
  a = OCT;
  switch (a)
  {
    case 010: a = 1; break;
  }
#if 010 > 7
#endif
}
int LOOP()
{
}
int CLOSE()
{
}
