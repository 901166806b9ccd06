// qorscript --frames 0
// Conditional lines C refuses, each told at its line and column.
int h;
#endif
int OPEN()
{
#if 1 +
  h = 1;
#endif
#if 2.5
#endif
#if 4 / 0
#endif
#ifdef
#endif
#else
#if 1
#else
#else
#endif
#if 0
  h = 3;
}
int LOOP()
{
}
int CLOSE()
{
}
