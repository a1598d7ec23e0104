// tabulon-job: writes and reads job and result stores for job producers and scripts.
int main() { return 0; }
