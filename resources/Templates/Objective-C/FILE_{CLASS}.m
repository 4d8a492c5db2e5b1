//
//  {CLASS}.m
//
//  Generated on {DATE} by {CURRENTUSER}.
//

#import "{CLASS}.h"

@implementation {CLASS}

{SYNTHESIZE}

- (instancetype) initWithResultSet: (SQLiteResultCursor*) resultSet
{
	self = [super init];
	if (self) {
{INIT_WITH_RESULTSET_BODY}
	}
	return self;
}

+ (NSArray*) entitiesFromResultSet: (SQLiteResultCursor*) resultSet
{
	NSMutableArray* entities = [NSMutableArray array];
	while ([resultSet next]) {
		[entities addObject: [[{CLASS} alloc] initWithResultSet: resultSet]];
	}
	return entities;
}

{METHOD_BODIES}

@end
