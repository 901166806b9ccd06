// qorscript --frames 0 --globals a,b,c,d
// Comments on conditional lines are comments, as C reads them: a block
// comment inside an #if's condition, one that runs on to the next line,
// and comments after #else and #endif. The same text compiled by cc
// prints the same.
#define N 3
int a;
int b;
int c;
int d;
#if N /* three */ == 3
int e;
#endif
int OPEN()
{
  e = 1;
#if N /* three */ == 3
  a = 1;
#endif
#if 0 /* the branch
  that is left out */
  b = 2;
#else /* kept */
  b = 3;
#endif /* N */
#ifdef N /* defined above */
  c = 4;
#elif /* never read */ 1
  c = 5;
#endif
#if /* leading */ defined(N) && N > 2 // the rest
  d = e + 5;
#endif
}
int LOOP()
{
}
int CLOSE()
{
}
