// qorscript --frames 0 --globals w,m,s,c,f,u,k
// The rules of the language's own (docs/script-rules.md): an int divided
// by zero gives 999999 (99999999 in a text built-in's arguments) and n % 0
// gives n; a local array keeps its elements from one call to the next, its
// list included (5 then 10; 1 then 2); '=' gives a text variable its bytes,
// strcpy fills them. A backslash before a letter C has no escape for
// stays with it: "data\models" is 11 bytes (C: 10, \m read as m).
int w;
int m;
char s[16];
int c;
int f;
string u;
int k;
int d;
int kept()
{
  int t[3];
  t[1] = t[1] + 5;
  return t[1];
}
int listed()
{
  int t[2] = {0, 0};
  t[0] = t[0] + 1;
  return t[0];
}
int OPEN()
{
  d = 0;
  w = 7 / d;
  m = 7 % d;
  sprintf(s, "%d", 7 / d);
  c = kept();
  c = c * 100 + kept();
  f = listed();
  f = f * 100 + listed();
  u = malloc(8);
  strcpy(u, "abc");
  k = strlen("data\models");
}
int LOOP()
{
}
int CLOSE()
{
}
