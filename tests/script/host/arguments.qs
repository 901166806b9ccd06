// qorscript --globals n,x
// Arguments that do not fit their parameters are reported with their line;
// the calls still compile, and the script, having diagnostics, runs nothing.
struct pair
{
  int a;
  int b;
}
struct other
{
  int c;
}
struct pair pp;
struct other oo;
vector vv;
int n;
float x;
string s;
int takesInt(int a)
{
  return a;
}
float takesFloat(float a)
{
  return a;
}
int takesText(char *t)
{
  return 1;
}
int takesPair(struct pair q)
{
  return q.a;
}
int OPEN()
{
  n = takesInt(vv);
  x = takesFloat(pp);
  n = takesText(n);
  n = takesText(pp.a);
  n = takesText(5);
  n = takesPair(oo);
  n = takesPair(n);
  n = takesPair(x);
  n = takesPair(s);
  n = takesPair(PI);
  n = takesPair(pp+1);
  n = takesPair(pp);
  n = takesText(s);
  n = takesText("ok");
  x = takesFloat(n);
}
int LOOP()
{
}
int CLOSE()
{
}
