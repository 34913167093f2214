#QUORVANT1 - Do not remove this line!
FileIdent = Kestrion-TestRun 1
Road.FileIdent = ZORRoad 6.0
Road.Link.0.Junctions = -1 -1
Route.0.LinkList = 1 2
