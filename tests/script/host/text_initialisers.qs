// qorscript --frames 1 --globals g,e,h,w,n
// A char array declared with a text holds that text, as in C, global or
// local (a local one, like every local array, is set once); a string
// declared with one holds it too.
char g[8] = "xy";
char e[4] = "";
string h = "ab";
char w[8];
int n;
int OPEN()
{
  char l[6] = "zz;{";
  strcpy(w, l);
  n = strlen(g) * 10 + strlen(l);
}
int LOOP()
{
}
int CLOSE()
{
}
