#QUORVANT1 - Do not remove this line!
FileIdent = ZORRoad 6.0
Link.0.ID = 1
Link.0.Junctions = -1 -1 -1 -1
Link.0.Node0 = 0 0 0 0
Link.0.RL.ID = 2
Link.0.Seg.0.Type = Straight
Link.0.Seg.0.Param = 100 0 0 0 0 0 0 0
RL.2.Marker.0.Type = DrivManCmd
RL.2.Marker.0.Param = 50 0 1 "DVAwr X 2 0"
RL.2.Marker.1.Type = DrivManCmd
RL.2.Marker.1.Param = 60 0 1 "DVAwr	Y 3 1 tail"
RL.2.Marker.2.Type = DrivManCmd
RL.2.Marker.2.Param = 70 0 1 "DVAwr"
