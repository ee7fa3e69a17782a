/* The floor of the start-up figures: a statically linked program that does
   nothing, so no dynamic loader runs. */
int main(void) {
  return 0;
}
