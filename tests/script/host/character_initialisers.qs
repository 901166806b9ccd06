// qorscript --frames 0 --globals a,b,c,d,e,f,g,h,k
// Initialisers that hold character literals, at the top level and in a
// function, take C's values: an expression of them ('A' + 1, -'b'), a
// code past 127 as a signed char ('\xff' is -1), and array elements.
// The same text compiled by cc prints the same.
int a = 'A' + 1;
int b = -'b';
int c = '\xff';
int d = '\n' * 2 + '\\';
float e = '0' / 2;
int f;
int g;
int h;
int k[4] = {'a' + 1, -'\'', '\xff', ';' - '0'};
int OPEN()
{
  int x = 'A' + 1;
  int y = '\xfe';
  int z = 2 * '\t' - 1;
  f = x;
  g = y;
  h = z;
}
int LOOP()
{
}
int CLOSE()
{
}
