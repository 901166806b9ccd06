// qorscript --globals kept,deepest,past
int kept;
int deepest;
int past;
int reached;
int down(int k)
{
  int mine;
  int row[3];
  mine = k;
  row[2] = k;
  if (k > 0) {
    down(k - 1);
  }
  if (mine == k) {
    if (row[2] == k) {
      kept = kept + 1;
    }
  }
  if (k == 0) {
    reached = 1;
  }
}
int OPEN()
{
  kept = 0;
  down(256);
  deepest = reached;
  reached = 0;
  down(257);
  past = reached;
}
int LOOP()
{
}
int CLOSE()
{
}
