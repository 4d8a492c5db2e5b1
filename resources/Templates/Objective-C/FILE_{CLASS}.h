//
//  {CLASS}.h
//
//  Generated on {DATE} by {CURRENTUSER}.
//

#import <Foundation/Foundation.h>

@class SQLiteResultCursor;

@interface {CLASS} : NSObject

{PROPERTIES}

- (instancetype) initWithResultSet: (SQLiteResultCursor*) resultSet;
+ (NSArray*) entitiesFromResultSet: (SQLiteResultCursor*) resultSet;

{METHOD_HEADERS}

@end
