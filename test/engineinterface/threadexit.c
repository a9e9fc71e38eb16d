/* Callbacks of a host that ends the calling thread inside them. */
#include <pthread.h>
#include <stddef.h>

#include "vorncore/updater.h"
#include "vorncore/vorncore.h"

int ExitOnResult(vorn_Scanner* scanner, vorn_Policy* policy, const char* versions, double score,
                 double phish_score, int is_phish) {
  (void)scanner, (void)policy, (void)versions, (void)score, (void)phish_score, (void)is_phish;
  pthread_exit(NULL);
}

/* The context points to the progress at which the thread cancels itself. */
void CancelOnProgress(vorn_update_progress progress, const vorn_update_info* info, void* context) {
  (void)info;
  if (progress != *(const vorn_update_progress*)context) return;
  pthread_cancel(pthread_self());
  pthread_testcancel();
}

void ExitOnChange(void) { pthread_exit(NULL); }
