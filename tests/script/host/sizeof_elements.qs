// qorscript --frames 0 --globals a,b,c,d,e,f,g,h,n
// sizeof of an element, a row and a structure as C gives them: the count
// of an array as sizeof(t) / sizeof(t[0]), a text's byte, a row of a
// two-dimensional array, sizeof(char), sizeof(struct T), an array of
// structures, and sizeof in a for loop's test. The same text compiled by
// cc prints the same.
struct P
{
  int x;
  float y;
};
int a;
int b;
int c;
int d;
int e;
int f;
int g;
int h;
int n;
int arr[5];
float fl[3];
char txt[16];
int m2[2][3];
struct P ps[4];
int OPEN()
{
  int loc[7];
  int i;
  a = sizeof(arr) / sizeof(arr[0]);
  b = sizeof(fl) / sizeof(fl[2]) + (sizeof(loc) / sizeof(loc[a - 1])) * 10;
  c = sizeof(txt[0]) + sizeof(char) * 10;
  d = sizeof(m2) * 100 + sizeof(m2[1]) * 10 + sizeof(m2[0][2]);
  e = sizeof(struct P);
  f = sizeof(ps) + sizeof(ps[1]) * 100;
  g = sizeof(int) + sizeof(float);
  h = sizeof(arr[sizeof(fl) / sizeof(fl[0])]);
  for (i = 0; i < sizeof(loc) / sizeof(loc[0]); i++) n = n + 2;
}
int LOOP()
{
}
int CLOSE()
{
}
