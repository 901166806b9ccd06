// qorscript --frames 0 --globals a,b,c,d,e,g,h,k,n
// sprintf's formats give C's text: zero padding and widths (%02d, %5d,
// %-5d, %05d), %i %u %x %X %o, %e %g and %f with flags, widths on %s and
// %c, a precision on %s, "%%", '*' for a width and a precision, several
// conversions in one format, and a format held in a text. The same text
// compiled by cc prints the same.
char a[32];
char b[128];
char c[128];
char d[128];
char e[128];
char g[128];
char h[128];
char k[128];
char n[128];
int i;
float f;
float q;
char fm[32];
char w[16];
int OPEN()
{
  i = -42;
  f = 12345.678;
  q = 0.0001;
  strcpy(w, "abcdef");
  sprintf(a, "%02d:%02d", 3, 7);
  sprintf(b, "[%5d|%-5d|%05d|%+d|% d]", 42, 42, i, 42, 42);
  sprintf(c, "[%i|%u|%x|%X|%o|%#x|%#o]", i, 42, 255, 255, 8, 255, 8);
  sprintf(d, "[%e|%g|%E|%G|%.2f|%10.3f|%-10.1e]", f, q, f, f, f, f, q);
  sprintf(e, "[%-8s|%8s|%.3s|%3c|%-3c|%c]", "ab", "cd", w, 65, 66, 67);
  sprintf(g, "100%% of %d%%", 7);
  sprintf(h, "[%*d|%-*d|%.*f|%*.*s]", 6, i, 4, 7, 2, f, 5, 2, w);
  strcpy(fm, "%5.1f|%x|%s");
  sprintf(k, fm, f, 255, w);
  sprintf(n, "%hhd|%hd|%lf|%a|%-+#12.3e|%08.2f", 300, 70000, f, q, f, f);
}
int LOOP()
{
}
int CLOSE()
{
}
