// qorscript --frames 0 --globals a,b,c,d,e,f,g
// Character literals C reads, in the places a reader splits at: a brace
// in a braced head, a ';' and a backslash as a declaration's value, a '#'
// after an apostrophe, a brace as a case label before its block. The same
// text compiled by cc prints the same.
int a;
int b;
int c;
int d;
int e;
int f;
int g;
int OPEN()
{
  int x = ';';
  int y = '\\';
  c = '{';
  if (c == '{') { a = 1; }
  b = x + y;
  d = '\'' + '#';
  switch (c) {
    case '{': {
      e = 2;
      break;
    }
  }
  if (c != '}') f = '"' + ')'; else f = 0;
  while (g < '\'') { g = g + '\t'; }
}
int LOOP()
{
}
int CLOSE()
{
}
