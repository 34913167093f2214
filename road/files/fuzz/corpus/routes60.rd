#QUORVANT1 - Do not remove this line!
FileIdent = ZORRoad 6.0
Link.0.Junctions = -1 -1
Route.0.LinkList = 0 0 0 1
Route.0.Reverse = 1
Route.0.Path.0 = 1 -1 0.5
Route.1.LinkList = 7 0
Route.1.CreatePath = 1
