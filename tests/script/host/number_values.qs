// qorscript --frames 0 --globals a,b,c,d,e,f,g
// Leading zeros where C reads the same value: a 0, b 0, c 7, d 10.5,
// e 0.25, f 3, g 6.
#define SIX 06
int a = 0;
int b = 00;
int c = 07;
float d;
float e;
int f;
int g;
int OPEN()
{
  d = 010.5;
  e = 00.25;
  f = 03;
  g = SIX;
}
int LOOP()
{
}
int CLOSE()
{
}
