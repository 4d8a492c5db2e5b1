/*
** The CSVFILE virtual-table module: see csvfile.h for its use.
**
** The table object keeps the file open from create or connect to disconnect
** or destroy; each cursor walks it with a reader of its own, so a query that
** scans the same table twice at once (a self-join) sees every row in both
** scans.  Nothing is cached: every scan reads the file from the start, and
** every value is converted to UTF-8 each time it is read.  A file declared
** as UTF-8 is read as it stands: only a value that is not valid UTF-8 goes
** through iconv, which then reports it as any other encoding would.
*/
#include "csvfile.h"

#include "csvfile_log.h"
#include "csvfile_reader.h"

#include <sqlite3.h>

#include <errno.h>
#include <iconv.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Limits of the module arguments, in bytes including the terminating NUL */
#define CSVFILE_MXFILE 256
#define CSVFILE_MXENCODING 64
#define CSVFILE_MXSEPARATORS 16

/* A header of this many fields or more is refused */
#define CSVFILE_MXCOLUMN 100

/* Longest declaration of one column, quotes included */
#define CSVFILE_MXCOLUMNDECL 2559

/* An instance of the CSVFILE virtual table */
typedef struct csvfile_vtab {
  sqlite3_vtab base;          /* Base class.  Must be first */
  csvfile_reader *reader;     /* Reader over the open file, past the header */
  char quote;                 /* Quote character removed from the values */
  iconv_t conv;               /* Declared encoding to UTF-8, or (iconv_t)-1 */
  int utf8;                   /* Declared encoding is UTF-8 itself */
  char *file;                 /* Path of the file, for messages */
  char *out;                  /* Buffer of the last converted value */
  size_t n_out;               /* Bytes allocated for out[] */
} csvfile_vtab;

/* A cursor of the CSVFILE virtual table */
typedef struct csvfile_cursor {
  sqlite3_vtab_cursor base;   /* Base class.  Must be first */
  csvfile_reader *reader;     /* This cursor's own walk over the file */
  sqlite3_int64 offset;       /* Byte offset of the current line */
} csvfile_cursor;

/*
** Removes the quotes of a text of n bytes in place: when the text begins with
** the quote character, that quote is dropped, every doubled quote becomes one,
** and a quote at the very end is dropped.  A text that does not begin with
** the quote character is left alone.  Returns the new length; the result is
** NUL-terminated.
*/
static size_t csvfile_unquote(char *z, size_t n, char quote){
  size_t i, j;
  if( n==0 || z[0]!=quote ) return n;
  for(i=1, j=0; i<n; i++){
    if( z[i]==quote ){
      if( i+1<n && z[i+1]==quote ){
        i++;
      }else if( i+1==n ){
        break;
      }
    }
    z[j++] = z[i];
  }
  z[j] = 0;
  return j;
}

/* Copies at most n-1 bytes of an argument into z[] and unquotes it. */
static void csvfile_argument(char *z, size_t n, const char *arg){
  size_t len = strlen(arg);
  if( len>n-1 ) len = n-1;
  memcpy(z, arg, len);
  z[len] = 0;
  csvfile_unquote(z, len, '\'');
}

/*
** Whether the n bytes at z are well-formed UTF-8 (no overlong forms, no
** surrogates, nothing above U+10FFFF).  iconv's own UTF-8 decoder accepts
** every such text and gives it back unchanged, so passing it through gives
** exactly what a conversion would.
*/
static int csvfile_is_utf8(const char *z, size_t n){
  const unsigned char *s = (const unsigned char*)z;
  size_t i = 0;
  while( i<n ){
    unsigned char c;
    /* Most text is ASCII: eight bytes at a time while no high bit is set */
    while( i+8<=n ){
      uint64_t w;
      memcpy(&w, s+i, 8);
      if( w & 0x8080808080808080ull ) break;
      i += 8;
    }
    if( i>=n ) break;
    c = s[i];
    if( c<0x80 ){
      i++;
    }else if( c>=0xC2 && c<=0xDF ){
      if( i+1>=n || (s[i+1]&0xC0)!=0x80 ) return 0;
      i += 2;
    }else if( c>=0xE0 && c<=0xEF ){
      unsigned char lo = c==0xE0 ? 0xA0 : 0x80;  /* no overlong form */
      unsigned char hi = c==0xED ? 0x9F : 0xBF;  /* no surrogate */
      if( i+2>=n || s[i+1]<lo || s[i+1]>hi || (s[i+2]&0xC0)!=0x80 ) return 0;
      i += 3;
    }else if( c>=0xF0 && c<=0xF4 ){
      unsigned char lo = c==0xF0 ? 0x90 : 0x80;  /* no overlong form */
      unsigned char hi = c==0xF4 ? 0x8F : 0xBF;  /* not above U+10FFFF */
      if( i+3>=n || s[i+1]<lo || s[i+1]>hi
       || (s[i+2]&0xC0)!=0x80 || (s[i+3]&0xC0)!=0x80 ) return 0;
      i += 4;
    }else{
      return 0;
    }
  }
  return 1;
}

/* At least need bytes in p->out.  SQLITE_OK or SQLITE_NOMEM. */
static int csvfile_reserve(csvfile_vtab *p, size_t need){
  if( p->n_out<need ){
    char *z = sqlite3_realloc64(p->out, need);
    if( z==0 ) return SQLITE_NOMEM;
    p->out = z;
    p->n_out = need;
  }
  return SQLITE_OK;
}

/*
** Converts n bytes from the declared encoding to UTF-8 into p->out.  Bytes
** that cannot be converted end the conversion (with a warning on standard
** error); the converted part stays.  Without a conversion, and for valid
** text declared as UTF-8, the bytes are copied unchanged.  Returns SQLITE_OK
** or SQLITE_NOMEM; *pn is the length of the NUL-terminated result.
*/
static int csvfile_convert(csvfile_vtab *p, const char *in, size_t n, size_t *pn){
  if( p->conv==(iconv_t)-1 || (p->utf8 && csvfile_is_utf8(in, n)) ){
    if( csvfile_reserve(p, n+1) ) return SQLITE_NOMEM;
    memcpy(p->out, in, n);
    p->out[n] = 0;
    *pn = n;
    return SQLITE_OK;
  }else{
    char *z_in = (char*)in;
    size_t n_in = n;
    char *z_out;
    size_t n_left;
    if( csvfile_reserve(p, 5*n + 1) ) return SQLITE_NOMEM;
    z_out = p->out;
    n_left = p->n_out - 1;
    iconv(p->conv, 0, 0, 0, 0);
    while( n_in>0 ){
      size_t used;
      char *z;
      if( iconv(p->conv, &z_in, &n_in, &z_out, &n_left)!=(size_t)-1 ) break;
      if( errno!=E2BIG ) break;
      /* Rare encodings give more than five bytes of UTF-8 for one byte */
      used = (size_t)(z_out - p->out);
      z = sqlite3_realloc64(p->out, p->n_out*2);
      if( z==0 ) return SQLITE_NOMEM;
      p->out = z;
      p->n_out *= 2;
      z_out = p->out + used;
      n_left = p->n_out - 1 - used;
    }
    if( n_in>0 ) fputs("CSVFILE: Bad conversion to UTF-8!\n", stderr);
    *z_out = 0;
    *pn = (size_t)(z_out - p->out);
    return SQLITE_OK;
  }
}

static void csvfile_free_vtab(csvfile_vtab *p){
  if( p==0 ) return;
  csvfile_reader_close(p->reader);
  if( p->conv!=(iconv_t)-1 ) iconv_close(p->conv);
  sqlite3_free(p->file);
  sqlite3_free(p->out);
  sqlite3_free(p);
}

/*
** Create and connect: SQLite's arguments are the module name, the database
** name and the table name, then the module arguments (file, encoding,
** separators).  The columns are named by the first line of the file.
*/
static int declare_vtab(
  sqlite3 *db,
  void *pAux,
  int argc, const char *const*argv,
  sqlite3_vtab **ppVtab,
  char **pzErr
){
  csvfile_vtab *p = 0;            /* The table object to construct */
  csvfile_reader *reader = 0;     /* Reader, until p owns it */
  char *file = 0;                 /* Path of the file, until p owns it */
  char encoding[CSVFILE_MXENCODING] = "CP1252";
  char separators[CSVFILE_MXSEPARATORS] = ";\"";
  sqlite3_str *decl = 0;          /* The CREATE TABLE text being built */
  char *sql = 0;                  /* The finished CREATE TABLE text */
  char *err = 0;                  /* Message of the error exit */
  int rc = SQLITE_ERROR;
  int n_col, i;

  (void)pAux;
  if( argc<4 ){
    err = sqlite3_mprintf("No input file!");
    goto csvfile_error;
  }
  file = sqlite3_mprintf("%s", argv[3]);
  if( file==0 ){
    rc = SQLITE_NOMEM;
    goto csvfile_error;
  }
  csvfile_unquote(file, strlen(file), '\'');
  if( argc>4 ) csvfile_argument(encoding, sizeof(encoding), argv[4]);
  if( argc>5 ) csvfile_argument(separators, sizeof(separators), argv[5]);

  /* A longer path would have to be cut, and could then name another file */
  if( strlen(file)>=CSVFILE_MXFILE
   || (reader = csvfile_reader_open(file, separators))==0 ){
    err = sqlite3_mprintf("Error opening input file '%s'!", file);
    goto csvfile_error;
  }
  if( csvfile_reader_read_line(reader)!=CSVFILE_READER_OK
   || csvfile_reader_field_count(reader)<1 ){
    err = sqlite3_mprintf("Invalid or empty CSV file!");
    goto csvfile_error;
  }
  n_col = csvfile_reader_field_count(reader);
  if( n_col>=CSVFILE_MXCOLUMN ){
    err = sqlite3_mprintf("Too many columns!");
    goto csvfile_error;
  }

  p = sqlite3_malloc(sizeof(*p));
  if( p==0 ){
    rc = SQLITE_NOMEM;
    goto csvfile_error;
  }
  memset(p, 0, sizeof(*p));
  p->reader = reader;
  reader = 0;
  p->file = file;
  file = 0;
  p->quote = strlen(separators)>=2 ? separators[1] : '"';
  p->conv = iconv_open("UTF-8", encoding);
  p->utf8 = sqlite3_stricmp(encoding, "UTF-8")==0 || sqlite3_stricmp(encoding, "UTF8")==0;

  /* Header fields are declared as they stand, but in UTF-8 like the values:
  ** a field that begins with a single quote unchanged, any other one in
  ** single quotes. */
  decl = sqlite3_str_new(db);
  sqlite3_str_appendall(decl, "CREATE TABLE x( ");
  for(i=0; i<n_col; i++){
    const char *field = csvfile_reader_field(p->reader, i);
    size_t n_name, n_decl;
    if( field==0 ){
      err = sqlite3_mprintf("NULL column name!");
      goto csvfile_error;
    }
    if( csvfile_reader_field_length(p->reader, i)==0 ){
      err = sqlite3_mprintf("EMPTY column name!");
      goto csvfile_error;
    }
    if( csvfile_convert(p, field, csvfile_reader_field_length(p->reader, i), &n_name) ){
      rc = SQLITE_NOMEM;
      goto csvfile_error;
    }
    /* The column's text, quotes included, is cut to its limit */
    if( i>0 ) sqlite3_str_append(decl, ",", 1);
    if( p->out[0]=='\'' ){
      n_decl = n_name<CSVFILE_MXCOLUMNDECL ? n_name : CSVFILE_MXCOLUMNDECL;
      sqlite3_str_append(decl, p->out, (int)n_decl);
    }else if( n_name+2<=CSVFILE_MXCOLUMNDECL ){
      sqlite3_str_append(decl, "'", 1);
      sqlite3_str_append(decl, p->out, (int)n_name);
      sqlite3_str_append(decl, "'", 1);
    }else{
      sqlite3_str_append(decl, "'", 1);
      sqlite3_str_append(decl, p->out, CSVFILE_MXCOLUMNDECL-1);
    }
  }
  sqlite3_str_append(decl, ")", 1);
  sql = sqlite3_str_finish(decl);
  decl = 0;
  if( sql==0 ){
    rc = SQLITE_NOMEM;
    goto csvfile_error;
  }
  if( sqlite3_declare_vtab(db, sql)!=SQLITE_OK ){
    err = sqlite3_mprintf("declare_vtab: SQL error: '%s'!", sql);
    goto csvfile_error;
  }
  sqlite3_free(sql);
  *ppVtab = &p->base;
  return SQLITE_OK;

csvfile_error:
  if( err ){
    csvfile_log_error(err);
    *pzErr = err;
  }
  sqlite3_free(sqlite3_str_finish(decl));
  sqlite3_free(sql);
  sqlite3_free(file);
  csvfile_reader_close(reader);
  csvfile_free_vtab(p);
  return rc;
}

/* Every plan is accepted as it stands: every query is a full scan. */
static int csvfile_best_index(sqlite3_vtab *tab, sqlite3_index_info *info){
  (void)tab;
  (void)info;
  return SQLITE_OK;
}

/* Neither disconnect nor destroy touches the CSV file. */
static int csvfile_disconnect(sqlite3_vtab *tab){
  csvfile_free_vtab((csvfile_vtab*)tab);
  return SQLITE_OK;
}

static int csvfile_destroy(sqlite3_vtab *tab){
  return csvfile_disconnect(tab);
}

static int csvfile_open(sqlite3_vtab *tab, sqlite3_vtab_cursor **ppCursor){
  csvfile_vtab *p = (csvfile_vtab*)tab;
  csvfile_cursor *c = sqlite3_malloc(sizeof(*c));
  if( c==0 ) return SQLITE_ERROR;
  memset(c, 0, sizeof(*c));
  c->reader = csvfile_reader_duplicate(p->reader);
  if( c->reader==0 ){
    sqlite3_free(c);
    return SQLITE_ERROR;
  }
  *ppCursor = &c->base;
  return SQLITE_OK;
}

static int csvfile_close(sqlite3_vtab_cursor *cur){
  csvfile_cursor *c = (csvfile_cursor*)cur;
  csvfile_reader_close(c->reader);
  sqlite3_free(c);
  return SQLITE_OK;
}

/*
** The outcome of one line read: a reader that failed makes the statement
** fail, so that a scan never ends early as if the file ended there.
*/
static int csvfile_read(csvfile_cursor *c){
  csvfile_vtab *p = (csvfile_vtab*)c->base.pVtab;
  char *err;
  if( csvfile_reader_read_line(c->reader)!=CSVFILE_READER_ERROR ) return SQLITE_OK;
  switch( csvfile_reader_error(c->reader) ){
    case CSVFILE_READER_ERR_NOMEM:
      return SQLITE_NOMEM;
    case CSVFILE_READER_ERR_UNTERMINATED:
      err = sqlite3_mprintf("csvfile: Unecpected end of line!");
      break;
    default:
      err = sqlite3_mprintf("Error reading input file '%s'!", p->file);
      break;
  }
  if( err ) csvfile_log_error(err);
  sqlite3_free(p->base.zErrMsg);
  p->base.zErrMsg = err;
  return err ? SQLITE_ERROR : SQLITE_NOMEM;
}

/* Starts a scan at the first line after the header; the arguments are
** ignored, having been asked for none. */
static int csvfile_filter(
  sqlite3_vtab_cursor *cur,
  int idxNum, const char *idxStr,
  int argc, sqlite3_value **argv
){
  csvfile_cursor *c = (csvfile_cursor*)cur;
  int rc;
  (void)idxNum;
  (void)idxStr;
  (void)argc;
  (void)argv;
  csvfile_reader_rewind(c->reader);
  rc = csvfile_read(c);
  if( rc!=SQLITE_OK || csvfile_reader_at_end(c->reader) ) return rc;
  c->offset = csvfile_reader_tell(c->reader);
  return csvfile_read(c);
}

static int csvfile_next(sqlite3_vtab_cursor *cur){
  csvfile_cursor *c = (csvfile_cursor*)cur;
  c->offset = csvfile_reader_tell(c->reader);
  return csvfile_read(c);
}

static int csvfile_eof(sqlite3_vtab_cursor *cur){
  return csvfile_reader_at_end(((csvfile_cursor*)cur)->reader);
}

/* Field i of the current line in UTF-8 and unquoted; NULL where the line
** has no field i. */
static int csvfile_column(sqlite3_vtab_cursor *cur, sqlite3_context *ctx, int i){
  csvfile_cursor *c = (csvfile_cursor*)cur;
  csvfile_vtab *p = (csvfile_vtab*)cur->pVtab;
  const char *field = csvfile_reader_field(c->reader, i);
  size_t n;
  if( field==0 ){
    sqlite3_result_null(ctx);
    return SQLITE_OK;
  }
  n = csvfile_reader_field_length(c->reader, i);
  /* Valid UTF-8 without quotes to remove is the value itself: SQLite copies
  ** it straight from the line */
  if( p->utf8 && (n==0 || field[0]!=p->quote) && csvfile_is_utf8(field, n) ){
    sqlite3_result_text64(ctx, field, n, SQLITE_TRANSIENT, SQLITE_UTF8);
    return SQLITE_OK;
  }
  if( csvfile_convert(p, field, n, &n) ){
    sqlite3_result_error_nomem(ctx);
    return SQLITE_NOMEM;
  }
  n = csvfile_unquote(p->out, n, p->quote);
  sqlite3_result_text64(ctx, p->out, n, SQLITE_TRANSIENT, SQLITE_UTF8);
  return SQLITE_OK;
}

/* The byte offset of the row's line in the file */
static int csvfile_rowid(sqlite3_vtab_cursor *cur, sqlite3_int64 *pRowid){
  *pRowid = ((csvfile_cursor*)cur)->offset;
  return SQLITE_OK;
}

/*
** Without xUpdate SQLite refuses every INSERT, UPDATE and DELETE; without
** transaction, find-function and rename methods the table is read-only.
*/
static sqlite3_module csvfile_module = {
  .iVersion    = 1,
  .xCreate     = declare_vtab,
  .xConnect    = declare_vtab,
  .xBestIndex  = csvfile_best_index,
  .xDisconnect = csvfile_disconnect,
  .xDestroy    = csvfile_destroy,
  .xOpen       = csvfile_open,
  .xClose      = csvfile_close,
  .xFilter     = csvfile_filter,
  .xNext       = csvfile_next,
  .xEof        = csvfile_eof,
  .xColumn     = csvfile_column,
  .xRowid      = csvfile_rowid,
};

int csvfile_register(sqlite3 *db){
  return sqlite3_create_module(db, "CSVFILE", &csvfile_module, 0);
}
