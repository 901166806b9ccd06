// qorscript --frames 0 --globals h,g,g2,k,m,n,z,d,t,kept,len
// Conditional lines as C reads them, at the top level and in bodies, each
// global's value as C gives it: h 0, g 1, g2 3, k 5, m 1, n 12, z 1, d 1,
// t 2, kept 4, len 9.
#define FAST
#define ZERO 0
#define LEVEL 2
int h;
int g;
int g2;
int k;
int m;
int n;
int z;
int d;
int t;
#if 0
int kept = 1;
#elif LEVEL > 1 && defined(FAST)
int kept = 4;
#else
int kept = 3;
#endif
// A '#' inside a text starts no directive.
char msg[16] = "a#include";
int len;
int OPEN()
{
#if 0
  h = 99;
#endif
#ifdef FAST
  g = 1;
#else
  g = 3;
#endif
#ifdef SLOW
  g2 = 1;
#else
  g2 = 3;
#endif
#if 1
  k = 5;
#else
  k = 6;
#endif
#if defined(FAST) && ZERO == 0
  m = 1;
#elif 1
  m = 2;
#else
  m = 3;
#endif
#ifndef FAST
  n = 1;
#elif defined NOPE || (2 + 3 * 4 == 14)
  n = 2;
  #if 0
    n = 7;
  #elif 1
    n = n + 10;
  #endif
#else
  n = 3;
#endif
  // A name defined as 0 is defined; a name no #define gave is 0.
#ifdef ZERO
  z = 1;
#endif
#if NOPE
  d = 5;
#else
  d = 1;
#endif
  // The language's own #elseif is an #else.
#ifdef NOPE
  t = 1;
#elseif
  t = 2;
#endif
  len = strlen(msg);
}
int LOOP()
{
}
int CLOSE()
{
}
