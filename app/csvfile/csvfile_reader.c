/*
** Line reader of the CSVFILE module: see csvfile_reader.h for the contract.
**
** Input is read by pread() into a fixed buffer; the bytes of the current line
** are gathered into a growable line buffer in which each separator is
** replaced by a NUL, so fields are pieces of that buffer.
*/
#include "csvfile_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Size of the input buffer */
#define CSVFILE_INBUFSZ 65536

/* Initial sizes of the line buffer and of the field arrays */
#define CSVFILE_LINEBUFSZ 4096
#define CSVFILE_NFIELD 16

struct csvfile_reader {
  int fd;                 /* The open file, read only by offset */
  char separator;         /* Field separator */
  char quote;             /* Quote character */
  int at_end;             /* Set when no further line can be read */
  int error;              /* CSVFILE_READER_ERR_* of the last failure */
  int64_t next;           /* File offset of the first byte not yet read */
  char *in;               /* Input buffer */
  size_t n_in;            /* Bytes in the input buffer */
  size_t i_in;            /* Next unread byte of the input buffer */
  int64_t in_offset;      /* File offset of in[0] */
  char *line;             /* The current line, fields NUL-terminated */
  size_t n_line;          /* Bytes used in line[] */
  size_t n_line_alloc;    /* Bytes allocated for line[] */
  int n_field;            /* Number of fields of the current line */
  int n_field_alloc;      /* Entries allocated in the two arrays below */
  size_t *field_start;    /* Offset in line[] of each field */
  size_t *field_len;      /* Length of each field */
};

static csvfile_reader *csvfile_reader_new(int fd, char separator, char quote){
  csvfile_reader *r = calloc(1, sizeof(*r));
  if( r==0 ) return 0;
  r->fd = fd;
  r->separator = separator;
  r->quote = quote;
  r->in = malloc(CSVFILE_INBUFSZ);
  r->line = malloc(CSVFILE_LINEBUFSZ);
  r->n_line_alloc = CSVFILE_LINEBUFSZ;
  r->field_start = malloc(CSVFILE_NFIELD*sizeof(size_t));
  r->field_len = malloc(CSVFILE_NFIELD*sizeof(size_t));
  r->n_field_alloc = CSVFILE_NFIELD;
  if( r->in==0 || r->line==0 || r->field_start==0 || r->field_len==0 ){
    free(r->in);
    free(r->line);
    free(r->field_start);
    free(r->field_len);
    free(r);
    return 0;
  }
  return r;
}

csvfile_reader *csvfile_reader_open(const char *path, const char *separators){
  struct stat st;
  char separator = ';';
  char quote = '"';
  csvfile_reader *r;
  /* O_NONBLOCK keeps open() from waiting for the writer of a FIFO; such a
  ** path is refused just below anyway. */
  int fd = open(path, O_RDONLY|O_NONBLOCK|O_NOCTTY|O_CLOEXEC);
  if( fd<0 ) return 0;
  if( fstat(fd, &st)!=0 || !S_ISREG(st.st_mode) ){
    close(fd);
    return 0;
  }
  if( separators && separators[0] ){
    separator = separators[0];
    if( separators[1] ) quote = separators[1];
  }
  r = csvfile_reader_new(fd, separator, quote);
  if( r==0 ) close(fd);
  return r;
}

csvfile_reader *csvfile_reader_duplicate(const csvfile_reader *other){
  csvfile_reader *r;
  int fd = fcntl(other->fd, F_DUPFD_CLOEXEC, 0);
  if( fd<0 ) return 0;
  r = csvfile_reader_new(fd, other->separator, other->quote);
  if( r==0 ) close(fd);
  return r;
}

void csvfile_reader_close(csvfile_reader *r){
  if( r==0 ) return;
  close(r->fd);
  free(r->in);
  free(r->line);
  free(r->field_start);
  free(r->field_len);
  free(r);
}

int csvfile_reader_at_end(const csvfile_reader *r){
  return r->at_end;
}

void csvfile_reader_seek(csvfile_reader *r, int64_t offset){
  r->next = offset<0 ? 0 : offset;
  r->n_in = 0;
  r->i_in = 0;
  r->in_offset = r->next;
  r->at_end = 0;
  r->error = CSVFILE_READER_ERR_NONE;
  r->n_field = 0;
}

void csvfile_reader_rewind(csvfile_reader *r){
  csvfile_reader_seek(r, 0);
}

int64_t csvfile_reader_tell(const csvfile_reader *r){
  return r->in_offset + (int64_t)r->i_in;
}

int csvfile_reader_error(const csvfile_reader *r){
  return r->error;
}

int csvfile_reader_field_count(const csvfile_reader *r){
  return r->at_end ? -1 : r->n_field;
}

const char *csvfile_reader_field(const csvfile_reader *r, int i){
  if( r->at_end || i<0 || i>=r->n_field ) return 0;
  return r->line + r->field_start[i];
}

size_t csvfile_reader_field_length(const csvfile_reader *r, int i){
  if( r->at_end || i<0 || i>=r->n_field ) return 0;
  return r->field_len[i];
}

size_t csvfile_reader_find_separator(const char *text, size_t n, char separator,
                                     char quote, int *in_quotes){
  size_t i;
  int q = *in_quotes;
  for(i=0; i<n; i++){
    char c = text[i];
    if( c==quote ){
      q = !q;
    }else if( !q && (c==separator || c=='\n' || c=='\r') ){
      break;
    }
  }
  *in_quotes = q;
  return i;
}

/* Refills the input buffer from the file.  Returns the number of bytes now
** available, 0 at the end of the file, -1 when the read failed. */
static long csvfile_reader_fill(csvfile_reader *r){
  ssize_t got;
  r->next = r->in_offset + (int64_t)r->n_in;
  do{
    got = pread(r->fd, r->in, CSVFILE_INBUFSZ, (off_t)r->next);
  }while( got<0 && errno==EINTR );
  if( got<0 ) return -1;
  r->in_offset = r->next;
  r->n_in = (size_t)got;
  r->i_in = 0;
  return (long)got;
}

/* Appends n bytes to the line buffer; non-zero when out of memory. */
static int csvfile_reader_append(csvfile_reader *r, const char *z, size_t n){
  if( r->n_line + n > r->n_line_alloc ){
    size_t n_new = r->n_line_alloc*2;
    char *z_new;
    while( n_new < r->n_line + n ) n_new *= 2;
    z_new = realloc(r->line, n_new);
    if( z_new==0 ) return 1;
    r->line = z_new;
    r->n_line_alloc = n_new;
  }
  memcpy(r->line + r->n_line, z, n);
  r->n_line += n;
  return 0;
}

/* Ends the field that began at line[start]; non-zero when out of memory. */
static int csvfile_reader_end_field(csvfile_reader *r, size_t start){
  if( r->n_field>=r->n_field_alloc ){
    int n_new = r->n_field_alloc*2;
    size_t *a_start = realloc(r->field_start, (size_t)n_new*sizeof(size_t));
    size_t *a_len;
    if( a_start==0 ) return 1;
    r->field_start = a_start;
    a_len = realloc(r->field_len, (size_t)n_new*sizeof(size_t));
    if( a_len==0 ) return 1;
    r->field_len = a_len;
    r->n_field_alloc = n_new;
  }
  r->field_start[r->n_field] = start;
  r->field_len[r->n_field] = r->n_line - start;
  r->n_field++;
  return csvfile_reader_append(r, "", 1);
}

static int csvfile_reader_fail(csvfile_reader *r, int error){
  r->error = error;
  r->at_end = 1;
  r->n_field = 0;
  return CSVFILE_READER_ERROR;
}

int csvfile_reader_read_line(csvfile_reader *r){
  int in_quotes = 0;
  int seen = 0;           /* Whether the line has at least one byte */
  size_t start = 0;       /* Start of the current field in line[] */

  if( r->at_end ) return CSVFILE_READER_END;
  r->n_line = 0;
  r->n_field = 0;
  for(;;){
    size_t k;
    char c;
    if( r->i_in>=r->n_in ){
      long got = csvfile_reader_fill(r);
      if( got<0 ) return csvfile_reader_fail(r, CSVFILE_READER_ERR_IO);
      if( got==0 ) break;
    }
    seen = 1;
    k = csvfile_reader_find_separator(r->in + r->i_in, r->n_in - r->i_in,
                                      r->separator, r->quote, &in_quotes);
    if( csvfile_reader_append(r, r->in + r->i_in, k) ){
      return csvfile_reader_fail(r, CSVFILE_READER_ERR_NOMEM);
    }
    r->i_in += k;
    if( r->i_in>=r->n_in ) continue;
    c = r->in[r->i_in++];
    if( csvfile_reader_end_field(r, start) ){
      return csvfile_reader_fail(r, CSVFILE_READER_ERR_NOMEM);
    }
    start = r->n_line;
    if( c==r->separator ) continue;
    /* A line end.  The line feed of a CR LF pair belongs to this line, so
    ** that the next line starts at its own first byte. */
    if( c=='\r' ){
      if( r->i_in>=r->n_in && csvfile_reader_fill(r)<0 ){
        return csvfile_reader_fail(r, CSVFILE_READER_ERR_IO);
      }
      if( r->i_in<r->n_in && r->in[r->i_in]=='\n' ) r->i_in++;
    }
    return CSVFILE_READER_OK;
  }

  /* End of the file */
  if( !seen ){
    r->at_end = 1;
    r->n_field = 0;
    return CSVFILE_READER_END;
  }
  if( in_quotes ){
    fputs("csvfile: Unecpected end of line!\n", stderr);
    return csvfile_reader_fail(r, CSVFILE_READER_ERR_UNTERMINATED);
  }
  if( csvfile_reader_end_field(r, start) ){
    return csvfile_reader_fail(r, CSVFILE_READER_ERR_NOMEM);
  }
  return CSVFILE_READER_OK;
}
