#QUORVANT1 - Do not remove this line!
FileIdent = Kestrion-TestRun 9.0
Road.LinkMaxIter = 7
Road.JuncEPS = 0.001
Road.Country = CHE
Road.2Movie.GStrip = 2.5 $Slope=5
Road.2Movie.MaxErrXY = 0.05
Road.GCS.RefPos_0 = 1 2 3
Road.GCS.RefPos_GCS = 50 10 200
Road.GCS.Projection = GaussKrueger
Road.Lane = left
Road.2Movie.GenBridges = 1
Road.FileIdent = ZORRoad 9.0
Road.Junction.0.ID = 3
Road.Junction.0.Knot = 0 0 0
Road.Junction.0.MainArms = 0 1
Road.Junction.0.Arm.0 = 0 0 10
Road.Junction.0.Arm.1 = 180 0 10
Area.0.Type = 4
Area.0.PointList = 0 0 0 10 0 0 10 10 1
Area.1.PointList = 1 2
