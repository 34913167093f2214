#QUORVANT1 - Do not remove this line!
FileIdent = ZORRoad 6.0
FileCreator = handmade
Junction.0.ID = 10
Junction.0.Knot = 0 0 0
Junction.0.Arm.0 = 0 0 10
Junction.0.Arm.1 = 180 0 10
Junction.0.MainArms = 0 1
Link.0.ID = 1
Link.0.Junctions = 0 0 -1 -1
Link.0.Node0 = 10 0 0 0
Link.0.RL.ID = 2
Link.0.Seg.0.Type = Straight
Link.0.Seg.0.Param = 40 0 0 0 0 0 0 0
Link.0.Seg.1.Type = PointList
Link.0.Seg.1.Param = 0 1 0 0 2 0 0 0
Link.0.Seg.1.PointList:
	0.000000000000 0.000000000000
	13.891854213354 1.215379759023
	27.361611466053 4.824590337127
	40.000000000000 10.717967697245
	51.423008774923 18.716444550482
	61.283555449518 28.576991225077
	69.282032302755 40.000000000000
	75.175409662873 52.638388533946
	78.784620240977 66.108145786646
	80.000000000000 80.000000000000
Link.0.LaneSection.0.ID = 4
Link.0.LaneSection.0.Start = 0
Link.0.LaneSection.0.LaneL.0.ID = 5
Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0
Link.0.LaneSection.0.LaneR.0.ID = 6
Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0
Link.1.ID = 11
Link.1.Junctions = 0 1 -1 -1
Link.1.Node0 = -10 0 0 180
Link.1.RL.ID = 12
Link.1.Seg.0.Type = Straight
Link.1.Seg.0.Param = 60 0 0 0 0 0 0 0
Link.1.LaneSection.0.ID = 14
Link.1.LaneSection.0.Start = 0
Link.1.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0
Link.1.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0
RL.2.Marker.0.Type = DrvSpeed
RL.2.Marker.0.ID = 40
RL.2.Marker.0.Param = 10 0 30 0 0 0 x 1 15 ms
RL.2.Marker.1.Type = DrvPylon
RL.2.Marker.1.ID = 41
RL.2.Marker.1.Param = 90 0 0 0 x 1 2.5
RL.12.Marker.0.Type = DrvStop
RL.12.Marker.0.ID = 42
RL.12.Marker.0.Param = 30 0 0 0 x 1 2
RL.12.Mount.0.ID = 50
RL.12.Mount.0 = 20 0 -5 -1 2 1 0 0 0
RL.12.Mount.0.0 = 0 2.5 0 0 0 0 0 -1 1 0 Limit Default 50 0.6 0.6 0 - - - 0 0 0 - - - 0 0 0
RL.12.Mount.0.0.Size = 0.6 0.6
RL.12.Mount.0.1 = 0 2.2 0 0 0 0 0 -1 1 0 Limit Default 50 0.6 0.6 0 - - - 0 0 0 - - - 0 0 0
RL.12.Mount.0.1.Size = 0.6 0.6
Route.0.ID = 60
Route.0.Name = Tour
Route.0.LinkList:
	1 1
	1 1
	0 0
Route.0.CreatePath = 1
MaxUsedObjId = 100
