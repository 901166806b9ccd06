// qorscript --frames 0 --globals ns_n,ns_i,ns_m,ns_big,ns_k,ns_w,ns_t,nb_w,nb_v,nb_u
// For heads C reads that the reader reads as C (cc checks every value):
// for (;;) is a loop that only its break leaves; a head without its start
// (for (; i < 5; i++)) starts the variable where it stands, an int past
// 2^24 included; one without start and step is a while loop. A nested
// loop in braces on one line runs as its braceless and multi-line forms
// do, inside an if's block on its line too.
int ns_n;
int ns_i;
int ns_m;
int ns_big;
int ns_k;
int ns_w;
int ns_t;
int nb_w;
int nb_v;
int nb_u;
int nb_s;
int nb_q;
int OPEN()
{
  for (;;)
  {
    ns_n = ns_n + 1;
    if (ns_n > 4) break;
  }
  ns_i = 2;
  for (; ns_i < 5; ns_i++)
  {
    ns_m = ns_m + 1;
  }
  ns_big = 16777217;
  for (; ns_big < 16777220; ns_big++) ns_k = ns_k + 1;
  for (; ns_n < 9;)
  {
    ns_n = ns_n + 2;
  }
  ns_w = 40;
  for (; ; ns_w -= 3)
  {
    ns_t = ns_t + 1;
    if (ns_w < 30) break;
  }
  for (nb_s = 0; nb_s < 3; nb_s++) { for (nb_q = 0; nb_q < 3; nb_q++) { nb_w = nb_w + 1; } }
  nb_u = 1;
  if (nb_u == 1) { for (nb_q = 0; nb_q < 4; nb_q++) { nb_v = nb_v + 1; } }
  if (nb_u == 2) { for (nb_q = 0; nb_q < 2; nb_q++) { nb_v = nb_v + 10; } } else { nb_u = 5; }
}
int LOOP()
{
}
int CLOSE()
{
}
