// qorscript --frames 0 --globals w,i,v,j,e
// An empty body is C's empty statement: w 10, i 3, v 3, j 3, e 0 as C
// gives them.
int w;
int i;
int v;
int j;
int e;
int t[4] = {5, 6, 7, 0};
int step()
{
  j = j + 1;
  return t[j];
}
int OPEN()
{
  for (i = 0; t[i] != 0; i++);
  w = w + 10;
  while (step() != 0);
  v = v + 3;
  if (j == 3) ;
  else e = 100;
}
int LOOP()
{
}
int CLOSE()
{
}
