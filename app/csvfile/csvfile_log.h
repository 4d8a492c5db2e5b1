/*
** The CSVFILE module's way into the application's levelled log, callable
** from C.
*/
#ifndef CSVFILE_LOG_H
#define CSVFILE_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

/* Logs one message of the module at error level. */
void csvfile_log_error(const char *message);

#ifdef __cplusplus
}
#endif

#endif /* CSVFILE_LOG_H */
